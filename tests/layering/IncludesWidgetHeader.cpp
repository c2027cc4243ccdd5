// Must not build: a core library has no Qt Widgets include path.
#include <QWidget>

int main()
{
    return 0;
}
