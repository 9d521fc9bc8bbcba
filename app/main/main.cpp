#include "app/main/app_main.h"

int main()
{
    vh::app::app_main();
    return 0;
}
