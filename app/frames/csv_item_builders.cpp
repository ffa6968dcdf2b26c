// Placeholder until the item records land.
