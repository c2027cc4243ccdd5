namespace qv { void exportPlaceholder() {} }
