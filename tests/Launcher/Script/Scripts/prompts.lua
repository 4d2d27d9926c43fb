-- Only the second text is given: only the VIP line text changes.
_launcher:setPrompts("", "Only VIP", "", "")
