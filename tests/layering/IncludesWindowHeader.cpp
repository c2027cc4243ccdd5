// Must not build: a core library cannot see the window's headers.
#include "window/Form1.h"

int main()
{
    return 0;
}
