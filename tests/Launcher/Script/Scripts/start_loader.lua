-- The local-loader mode with its parameters; empty ones are skipped.
_launcher:startLoader(resource, "server=s1", "", "user=player one", "", "", "", "", "", "last=9", "ignored=10")
