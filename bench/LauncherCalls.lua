-- 500 calls of the kind a launcher script makes, on the global `target`
-- (the launcher object, or its bare peer): 50 rounds of ten mixed field
-- reads, field writes and method calls. Answers a check sum.
local L = target
local n = 0
for round = 1, 50 do
  L.width = 1000 + round
  L.title = "Qarno Launcher"
  n = n + L.width
  L.resizable = false
  L:setExitURL("http://exit.example/logout")
  L:setIMParams(10, 20, 300, 400, 0x112233, 0x445566, "Tahoma", " - chat")
  L:enableMaxButton(round % 2 == 0)
  L:copyTo("  C:\\Games\\Qarno\\new.exe  ")
  L:setPrompts("Quit?", "VIP line", "", "")
  n = n + #L.appName
end
return n
