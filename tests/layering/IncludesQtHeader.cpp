// Must not build: the companion's libraries have no Qt include path at all.
#include <QString>

int main()
{
    return 0;
}
