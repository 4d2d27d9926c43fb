// The main window's caption items: adding and changing them, laying out
// and drawing a group inside the non-client paint, mouse tracking with the
// hover look, and the blink of one right-group item.
//
// Design note: a group is laid out again on every non-client paint, which
// writes each item's rectangle (window coordinates); tracking and the
// blink only use those rectangles and redraw single items on the window
// DC, never the whole band. An item with neither an image for its state
// nor a text is skipped and keeps its last rectangle; an item not shown in
// the current caption state gets the hidden rectangle.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Launcher/Windows/MainWindow.h"

#include "Launcher/Graphics/FontChoice.h"
#include "Launcher/Graphics/MemoryImage.h"
#include "Launcher/Graphics/ScriptColor.h"
#include "Platform/Tick.h"

namespace Qarno {

namespace {

// The item font of one drawing pass: the face (or its fallback) in
// regular style, sized in pixels.
class ItemFont {
 public:
  ItemFont(StringPtr face, int size)
      : mChoice(face), mSize((Gdiplus::REAL) size), mFont(_null) {
    if (mChoice.GetFamily() != _null) {
      mFont = new Gdiplus::Font(mChoice.GetFamily(), mSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    }
    mFormat.SetAlignment(Gdiplus::StringAlignmentNear);
    mFormat.SetLineAlignment(Gdiplus::StringAlignmentNear);
  }
  ~ItemFont() { delete mFont; }

  SIZE Measure(StringPtr text) const {
    SIZE size = {0, 0};
    if (mChoice.GetFamily() == _null) return size;
    Gdiplus::GraphicsPath path;
    path.AddString(text.GetData(), (INT) text.Length(), mChoice.GetFamily(), Gdiplus::FontStyleRegular, mSize,
                   Gdiplus::PointF(0, 0), &mFormat);
    Gdiplus::RectF bounds;
    if (path.GetBounds(&bounds) == Gdiplus::Ok) {
      size.cx = (LONG) bounds.Width;
      size.cy = (LONG) bounds.Height;
    }
    return size;
  }
  void Draw(Gdiplus::Graphics& graphics, StringPtr text, int x, int y, _dword color) const {
    if (mFont == _null) return;
    Gdiplus::SolidBrush brush(Gdiplus::Color(OpaqueArgb(color)));
    graphics.DrawString(text.GetData(), (INT) text.Length(), mFont, Gdiplus::PointF((Gdiplus::REAL) x, (Gdiplus::REAL) y),
                        &mFormat, &brush);
  }

 private:
  FontChoice mChoice;
  Gdiplus::REAL mSize;
  Gdiplus::Font* mFont;
  Gdiplus::StringFormat mFormat;
};

void DrawImageAt(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int x, int y, int w, int h) {
  if (image != _null && w > 0 && h > 0) graphics.DrawImage(image, x, y, w, h);
}

// Quicksort by the order key, middle element as pivot.
void SortByOrder(Array<CaptionItem>& group, int low, int high) {
  while (low < high) {
    _word pivot = group[(_dword) (low + (high - low) / 2)].mOrder;
    int i = low;
    int j = high;
    while (i <= j) {
      while (group[(_dword) i].mOrder < pivot) ++i;
      while (group[(_dword) j].mOrder > pivot) --j;
      if (i <= j) {
        if (i != j) {
          CaptionItem swap = group[(_dword) i];
          group[(_dword) i] = group[(_dword) j];
          group[(_dword) j] = swap;
        }
        ++i;
        --j;
      }
    }
    if (j - low < high - i) {
      SortByOrder(group, low, j);
      low = i;
    } else {
      SortByOrder(group, i, high);
      high = j;
    }
  }
}

void AddSorted(Array<CaptionItem>& group, const CaptionItem& item) {
  group.Append(item);
  SortByOrder(group, 0, (int) group.Length() - 1);
}

// Shared start of both layouts: false when the item takes no part (skipped
// or hidden); otherwise its image, size and text size.
bool PrepareItem(const ItemFont& font, CaptionItem& item, int state, Gdiplus::Image*& image, int& w, int& h,
                 SIZE& text) {
  image = item.GetStateImage();
  if (image == _null && item.mText.Length() == 0) return false;  // keeps its last rectangle
  if (!item.IsShownIn(state)) {
    item.Hide();
    return false;
  }
  w = ImageWidth(image);
  h = ImageHeight(image);
  text = item.mText.Length() > 0 ? font.Measure(item.mText) : SIZE{0, 0};
  return true;
}

Gdiplus::Image* TextBackground(const CaptionItem& item) {
  return item.GetStateIndex() == CaptionItem::_HOVER ? item.mHoverTextBackground : item.mTextBackground;
}

}  // namespace

// An item with its three state images (none for an empty buffer), state
// 0 and the hidden rectangle.
static CaptionItem MakeItem(_dword id, _word order, const Buffer& normal, const Buffer& hover, const Buffer& pressed,
                            _byte mask, StringPtr text) {
  CaptionItem item;
  item.mId = id;
  item.mOrder = order;
  item.mImages[CaptionItem::_NORMAL] = LoadImageFromMemory(normal);
  item.mImages[CaptionItem::_HOVER] = LoadImageFromMemory(hover);
  item.mImages[CaptionItem::_PRESSED] = LoadImageFromMemory(pressed);
  item.mMask = mask;
  item.mText.AssignText(text.GetData());
  return item;
}

void MainWindow::AddCaptionItem(_dword id, StringPtr argument, _word order, const Buffer& normal, const Buffer& hover,
                                const Buffer& pressed, bool rightGroup, _byte mask, StringPtr text, int textOffset,
                                const Buffer& textBackground, const Buffer& hoverTextBackground) {
  CaptionItem item = MakeItem(id, order, normal, hover, pressed, mask, text);
  item.mArgument.AssignText(argument.GetData());
  item.mTextOffset = textOffset;
  item.mTextBackground = LoadImageFromMemory(textBackground);
  item.mHoverTextBackground = LoadImageFromMemory(hoverTextBackground);
  AddSorted(rightGroup ? mRightItems : mLeftItems, item);
}

void MainWindow::AddCaptionButton(_dword id, _word order, const Buffer& normal, const Buffer& hover,
                                  const Buffer& pressed, StringPtr text, _byte mask) {
  AddSorted(mButtons, MakeItem(id, order, normal, hover, pressed, mask, text));
}

void MainWindow::SetCaptionItem(_dword id, StringPtr argument, StringPtr text, _byte mask) {
  Array<CaptionItem>* groups[2] = {&mLeftItems, &mRightItems};
  for (Array<CaptionItem>* group : groups) {
    for (_dword i = 0; i < group->Length(); ++i) {
      CaptionItem& item = (*group)[i];
      if (item.mId != id) continue;
      if (text.Length() > 0) item.mText.AssignText(text.GetData());
      if (argument.Length() > 0) item.mArgument.AssignText(argument.GetData());
      item.mMask = mask;
    }
  }
}

bool MainWindow::GetCaptionItemRect(_dword id, RECT& rect) const {
  const Array<CaptionItem>* groups[2] = {&mLeftItems, &mRightItems};
  for (const Array<CaptionItem>* group : groups) {
    for (_dword i = 0; i < group->Length(); ++i) {
      const CaptionItem& item = (*group)[i];
      if (item.mId != id) continue;
      RECT wr = {0, 0, 0, 0};
      ::GetWindowRect(mHandle, &wr);
      rect = item.mRect;
      ::OffsetRect(&rect, wr.left, wr.top);
      return true;
    }
  }
  return false;
}

SIZE MainWindow::MeasureText(StringPtr text, StringPtr face, int fontSize) {
  return ItemFont(face, fontSize).Measure(text);
}

// One layout pass: from the left edge rightwards, or from the right edge
// leftwards (text first, then the image to its left).
static void LayOutGroup(Gdiplus::Graphics& graphics, Array<CaptionItem>& group, int top, int edge, int gap, int state,
                        StringPtr face, int fontSize, _dword color, bool fromRight) {
  ItemFont font(face, fontSize);
  int x = edge;
  int y = top;
  for (_dword i = 0; i < group.Length(); ++i) {
    CaptionItem& item = group[i];
    Gdiplus::Image* image;
    int w = 0, h = 0;
    SIZE text;
    if (!PrepareItem(font, item, state, image, w, h, text)) continue;
    int t = item.mText.Length() > 0 ? (int) text.cx + MainWindow::_TEXT_PAD : 0;
    // The text background spans the text part only (the image part is the
    // image's own), as the hover look draws it too.
    Gdiplus::Image* background = TextBackground(item);
    int bh = image != _null ? h : ImageHeight(background);
    int left;
    if (fromRight) {
      x -= gap + t;
      if (t > 0) {
        DrawImageAt(graphics, background, x, y, t, bh);
        font.Draw(graphics, item.mText, x, y + item.mTextOffset, color);
      }
      if (image != _null) x -= w;
      left = x;
      DrawImageAt(graphics, image, left, y, w, h);
    } else {
      x += gap;
      left = x;
      DrawImageAt(graphics, image, left, y, w, h);
      if (t > 0) {
        DrawImageAt(graphics, background, left + w, y, t, bh);
        font.Draw(graphics, item.mText, left + w, y + item.mTextOffset, color);
      }
      x = left + w + t;
    }
    item.mRect = RECT{left, y, left + w + t, y + (h > text.cy ? h : (int) text.cy)};
  }
}

void MainWindow::DrawLeftItems(Gdiplus::Graphics& graphics, Array<CaptionItem>& group, int top, int left, int gap,
                               int state, StringPtr face, int fontSize, _dword color) {
  LayOutGroup(graphics, group, top, left, gap, state, face, fontSize, color, false);
}

void MainWindow::DrawRightItems(Gdiplus::Graphics& graphics, Array<CaptionItem>& group, int top, int right, int gap,
                                int state, StringPtr face, int fontSize, _dword color) {
  LayOutGroup(graphics, group, top, right, gap, state, face, fontSize, color, true);
}

void MainWindow::DrawItemLook(HDC dc, CaptionItem& item, Gdiplus::Image* image, Gdiplus::Image* background,
                              int heightWithoutImage, _dword color) {
  Gdiplus::Graphics graphics(dc);
  SetSkinDrawing(graphics);
  const RECT& r = item.mRect;
  DrawImageAt(graphics, image, r.left, r.top, ImageWidth(image), ImageHeight(image));
  if (item.mText.Length() == 0) return;
  int tx = r.left + ImageWidth(image);
  int bh = image != _null ? ImageHeight(image) : (heightWithoutImage >= 0 ? heightWithoutImage : ImageHeight(background));
  DrawImageAt(graphics, background, tx, r.top, r.right - tx, bh);
  ItemFont(mItemFont, mItemFontSize).Draw(graphics, item.mText, tx, r.top + item.mTextOffset, color);
}

bool MainWindow::TrackItems(HDC dc, MainWindow& record, Array<CaptionItem>& group, UINT message, POINT& point,
                            int state) {
  bool handled = false;
  for (_dword i = 0; i < group.Length(); ++i) {
    CaptionItem& item = group[i];
    if (item.Contains(point)) {
      if (message == WM_NCLBUTTONDOWN) {
        if (record.mOnCommand != _null) {
          // A copy: the command may change the groups.
          _dword id = item.mId;
          String argument = item.mArgument;
          record.mOnCommand(id, StringPtr(), argument);
          handled = true;
        }
      } else if (message == WM_NCMOUSEMOVE && item.GetStateIndex() == CaptionItem::_NORMAL) {
        item.SetStateIndex(CaptionItem::_HOVER);
        record.DrawItemLook(dc, item, item.mImages[CaptionItem::_HOVER], item.mHoverTextBackground, -1,
                            record.mItemHoverColor);
      }
      // No later item or group sees the point.
      point.x = point.y = -200;
    } else if (item.GetStateIndex() != CaptionItem::_NORMAL) {
      item.SetStateIndex(CaptionItem::_NORMAL);
      if (item.IsShownIn(state)) {
        record.DrawItemLook(dc, item, item.mImages[CaptionItem::_NORMAL], item.mTextBackground, -1, record.mItemColor);
      }
    }
  }
  return handled;
}

void MainWindow::BlinkTick() {
  if (mBlinkItem == 0 || !IsCustomCaption() || mRightItems.Length() == 0 || mHandle == _null) return;
  _dword now = Platform::GetTickCount();
  if (mBlinkTime == 0) {
    mBlinkTime = Platform::StartTick(now);
    return;
  }
  if (Platform::TicksSince(mBlinkTime, now) < (_dword) _BLINK_INTERVAL) return;
  mBlinkTime = 0;
  HDC dc = ::GetWindowDC(mHandle);
  for (_dword i = 0; i < mRightItems.Length(); ++i) {
    if (mRightItems[i].mId == mBlinkItem) DrawBlinkItem(dc, mRightItems[i]);
  }
  ::ReleaseDC(mHandle, dc);
  ++mBlinkCount;
}

void MainWindow::DrawBlinkItem(HDC dc, CaptionItem& item) {
  if (mBlinkCount % 2 == 1) {
    // Shown again in its current look.
    DrawItemLook(dc, item, item.GetStateImage(), TextBackground(item), item.mRect.bottom - item.mRect.top, mItemColor);
    return;
  }
  // Covered by its normal text background.
  if (item.mTextBackground == _null) return;
  Gdiplus::Graphics graphics(dc);
  SetSkinDrawing(graphics);
  const RECT& r = item.mRect;
  DrawImageAt(graphics, item.mTextBackground, r.left, r.top, r.right - r.left, ImageHeight(item.mTextBackground));
}

void MainWindow::SetBlinkItem(_dword id) {
  if (mBlinkCount % 2 == 1) BlinkTick();
  mBlinkItem = id;
  mBlinkCount = 0;
  mBlinkTime = 0;
}

}  // namespace Qarno
