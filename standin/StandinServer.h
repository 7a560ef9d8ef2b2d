#pragma once

#include <QObject>

// The stand-in servers that the app talks to in development and tests.
class StandinServer : public QObject
{
    Q_OBJECT
public:
    explicit StandinServer(QObject *parent = nullptr);
};
