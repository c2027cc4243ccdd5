// Must build: the check's control. Each core library sees its own layer and
// the foundation below it by their folder names.
#include "foundation/Failure.h"

int main()
{
    return 0;
}
