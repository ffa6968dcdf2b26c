// Backend selection; the simulated central arrives with its own change.
