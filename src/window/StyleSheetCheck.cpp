#include "window/StyleSheetCheck.h"

#include <QWidget>

namespace qv {

namespace {
bool g_parseFailed = false;
QtMessageHandler g_previous = nullptr;

void watchForParseFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Could not parse")))
        g_parseFailed = true;
    else if (g_previous)
        g_previous(type, context, message);
}
} // namespace

bool isValidStyleSheet(const QString& styleSheet)
{
    // A throw-away widget polished with the sheet makes Qt parse it; the parser
    // reports a failure only as a warning, which is caught here.
    g_parseFailed = false;
    g_previous = qInstallMessageHandler(watchForParseFailure);
    {
        QWidget probe;
        probe.setStyleSheet(styleSheet);
        probe.ensurePolished();
    }
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    return !g_parseFailed;
}

} // namespace qv
