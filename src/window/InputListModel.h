#pragma once

#include "window/TextListModel.h"

namespace qv {

// The input file list (ListView1): one full path per entry, as raw bytes.
class InputListModel final : public TextListModel {
    Q_OBJECT
public:
    using TextListModel::TextListModel;
};

} // namespace qv
