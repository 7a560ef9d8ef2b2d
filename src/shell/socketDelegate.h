#pragma once

#include <QVariantMap>

// The one screen that receives the chat connection's events (ChatConnection).
class socketDelegate
{
public:
    virtual ~socketDelegate() = default;
    // A decoded frame, or a local notice (command 1000, "content" "连接中...").
    virtual void socketReadSuccess(int command, const QVariantMap &message) = 0;
    // The connection is closing or has closed.
    virtual void socketDisConnect() = 0;
};
