#include "StandinServer.h"

StandinServer::StandinServer(QObject *parent) : QObject(parent) {}
