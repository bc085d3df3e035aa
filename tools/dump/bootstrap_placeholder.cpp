// Placeholder so the tree configures before its first sources exist; delete it once the folder has a .cpp of its own.
