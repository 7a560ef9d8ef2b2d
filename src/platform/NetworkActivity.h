#pragma once

#include <QObject>

// The status bar's network activity indicator: one flag for the whole app. The window
// shows it; tests read it.
class NetworkActivity : public QObject
{
    Q_OBJECT
public:
    static NetworkActivity *instance();

    static bool isVisible();
    static void setVisible(bool on);

Q_SIGNALS:
    void changed(bool visible);

private:
    NetworkActivity() = default;
    bool m_visible = false;
};
