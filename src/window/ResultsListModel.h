#pragma once

#include "TextListModel.h"

namespace qv {

// The results list (ListView2): one text per row, in the order found. Kept a
// class of its own so a compact store for millions of rows can replace its
// base without touching the window.
class ResultsListModel final : public TextListModel {
    Q_OBJECT
public:
    using TextListModel::TextListModel;
};

} // namespace qv
