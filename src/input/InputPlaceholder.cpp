namespace qv { void inputPlaceholder() {} }
