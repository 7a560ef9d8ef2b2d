/*
 * Provides one process-wide device token and delivers registration results to the application.
 * deviceToken() reads a token of exactly kTokenLength bytes from the library folder, or else makes
 * a random one and writes it there, readable only by the owner. registerForRemoteNotifications
 * queues the outcome on the application object, either the stored failure or the token.
 * printedForm formats a token as hex in angle brackets.
 */
#include "PushRegistry.h"

#include "Application.h"
#include "Environment.h"
#include "Log.h"

#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSaveFile>

PushRegistry &PushRegistry::instance()
{
    static PushRegistry registry;
    return registry;
}

QByteArray PushRegistry::deviceToken() const
{
    const QString path = Environment::instance().libraryDir() + QStringLiteral("/PushToken");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // One byte more than the token length is read, so a longer file fails the size check and
        // is replaced.
        const QByteArray token = existing.read(kTokenLength + 1);
        if (token.size() == kTokenLength)
            return token;
    }
    QByteArray token(kTokenLength, '\0');
    // The buffer is filled with random 32-bit words from the system generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(token.data()),
                                         reinterpret_cast<quint32 *>(token.data() + kTokenLength));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an
    // interrupted write leaves no partial token.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(token) != kTokenLength || !file.commit())
        return {};
    return token;
}

void PushRegistry::registerForRemoteNotifications(int types)
{
    m_types = types;
    // The failure text is copied now, so later changes to it do not alter the delivery that is
    // already queued.
    const QString failure = m_failure;
    // The call is queued, so the token or error reaches the application after this call returns.
    QMetaObject::invokeMethod(&Application::instance(), [this, failure] {
        if (!failure.isEmpty()) {
            Application::instance().deliverRemoteNotificationError(failure);
            return;
        }
        const QByteArray token = deviceToken();
        if (token.isEmpty()) {
            qCWarning(lcPlatform) << "push registration: the device token cannot be kept";
            Application::instance().deliverRemoteNotificationError(
                QStringLiteral("The device token cannot be stored"));
            return;
        }
        Application::instance().deliverRemoteNotificationToken(token);
    }, Qt::QueuedConnection);
}

QString PushRegistry::printedForm(const QByteArray &token)
{
    QString text = QStringLiteral("<");
    const QByteArray hex = token.toHex();
    // The hex is split into groups of eight digits (four bytes); for example, bytes 01 02 03 04 05
    // give "<01020304 05>".
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromLatin1(hex.mid(i, 8));
    }
    return text + QLatin1Char('>');
}
