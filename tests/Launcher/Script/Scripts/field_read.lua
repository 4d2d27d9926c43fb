-- One read-only field (global `field`) and its type.
local v = _launcher[field]
return { value = v, kind = type(v) }
