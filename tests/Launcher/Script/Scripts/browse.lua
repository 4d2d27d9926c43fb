-- An address opened outside the launcher (global `address`).
_launcher:browse("")
_launcher:browse(address)
