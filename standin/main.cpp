#include <QCoreApplication>

#include "StandinServer.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandinServer server;
    return 0;
}
