/* Another program using the cameras through the installed capture library:
   prints how many devices there are and the first one's name. */
#include <pixolancer.h>
#include <stdio.h>

int main(void) {
    char name[100] = "";
    const int count = GetDeviceCount();
    if (count < 1 || GetDeviceName(0, name) != 0)
        return 1;
    printf("%d %s\n", count, name);
    return 0;
}
