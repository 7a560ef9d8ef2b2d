#pragma once

#include <QObject>

// The application delegate: launch steps, lifecycle, reachability, push token, incoming URLs.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
};
