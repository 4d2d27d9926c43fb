-- The maximise and minimise buttons, each from its own call; `max` and
-- `min` are 1 (on) or 0 (off).
_launcher:enableMaxButton(max == 1):enableMinButton(min == 1)
