-- One field: its value before, the value written (global `value`), what
-- it reads afterwards, and whether the write left a raw field behind.
local before = _launcher[field]
_launcher[field] = value
return {
  before = before,
  after = _launcher[field],
  raw = rawget(_launcher, field) ~= nil,
}
