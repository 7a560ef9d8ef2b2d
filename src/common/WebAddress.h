#pragma once

#include <QString>
#include <QUrl>

// Whether a link from the content server opens as a page: an http or https address with a
// host. Links of any other kind (file:, javascript:, data:, ...) open nothing.
inline bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
