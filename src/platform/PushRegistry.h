#pragma once

#include <QByteArray>
#include <QString>

// Registration for remote notifications. The push service's answer reaches the application
// delegate from the event loop, as it would on the phone: a device token of 32 bytes, the
// same on every launch with the same home folder, or a failure when the service is told to
// fail (tests).
class PushRegistry
{
public:
    enum Type { Badge = 1, Sound = 2, Alert = 4 };
    static constexpr int kTokenLength = 32;

    static PushRegistry &instance();

    // `types` is a bit set of Type.
    void registerForRemoteNotifications(int types);
    int registeredTypes() const { return m_types; }
    // What the user allows for the app in the system's notification settings (every type
    // unless changed); the enabled types are the registered ones that are allowed.
    void setAllowedTypes(int types) { m_allowed = types; }
    int enabledTypes() const { return m_types & m_allowed; }

    // A non-empty error makes later registrations fail with it; empty restores success.
    void setFailure(const QString &error) { m_failure = error; }

    // The device token of the current home folder: read from
    // <home>/Library/PushToken, or made from secure random bytes and kept there (owner
    // only). Empty when it can be neither read nor kept.
    QByteArray deviceToken() const;

    // The token as the platform prints it: in angle brackets, four bytes per group in
    // lower-case hexadecimal, groups separated by one blank ("<0a1b2c3d 4e5f6071 ...>").
    static QString printedForm(const QByteArray &token);

private:
    PushRegistry() = default;
    int m_types = 0;
    int m_allowed = Badge | Sound | Alert;
    QString m_failure;
};
