#include <QApplication>

#include "AppDelegate.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppDelegate delegate;
    return 0;
}
