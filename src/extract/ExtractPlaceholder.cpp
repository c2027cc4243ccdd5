namespace qv { void extractPlaceholder() {} }
