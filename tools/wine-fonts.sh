# The fonts of a Wine prefix, sourced by wine-run.sh while it holds the
# prefix's lock (WINEPREFIX and the rest already set): the sandbox stands
# for the Chinese Windows the product is made for. There, the faces the
# skin and the scripts name ("黑体" for the widgets and caption items, "幼圆"
# for the web windows' captions) and the system's Chinese faces exist,
# and the dialog faces that message boxes and captions are drawn in are
# linked to a Chinese font for the characters they lack. Here the one
# Chinese font is the one tools/setup.sh installs (fonts-wqy-microhei);
# Wine finds it by its family name. Without this, Wine draws no Chinese
# character at all.
#
# wine-run.sh applies this once per prefix and again whenever this file
# changes (its digest names the prefix's marker).

qarno_cjk_face='WenQuanYi Micro Hei'
qarno_cjk_file='wqy-microhei.ttc'
# Faces a program may ask for by name: each resolves to the Chinese font.
qarno_cjk_substitutes=('黑体' 'SimHei' '幼圆' 'YouYuan' '宋体' 'SimSun' '新宋体' 'NSimSun' '微软雅黑' 'Microsoft YaHei')
# Faces Wine draws dialogs, message boxes and the stock fonts in: the
# Chinese font fills in the characters they lack.
qarno_cjk_linked=('Tahoma' 'Microsoft Sans Serif' 'MS Shell Dlg' 'MS Shell Dlg 2')

# One registry import (a regedit file is UTF-16 text; a list value is
# written as hex(7): its UTF-16LE bytes, each string and the list ended by
# a zero character).
qarno_map_fonts() {
  local key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion' face file list
  file=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\FontSubstitutes]\r\n' "$key"
    for face in "${qarno_cjk_substitutes[@]}"; do printf '"%s"="%s"\r\n' "$face" "$qarno_cjk_face"; done
    list=$(printf '%s,%s\0\0' "$qarno_cjk_file" "$qarno_cjk_face" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
           tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g')
    printf '\r\n[%s\\FontLink\\SystemLink]\r\n' "$key"
    for face in "${qarno_cjk_linked[@]}"; do printf '"%s"=hex(7):%s\r\n' "$face" "$list"; done
  } | iconv -f UTF-8 -t UTF-16 >"$file"
  local status=0
  wine regedit /S "$(winepath -w "$file" 2>/dev/null)" >/dev/null 2>&1 || status=1
  rm -f "$file"
  return $status
}
