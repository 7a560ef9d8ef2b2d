#pragma once

#include <QObject>
#include <QPointer>

// A delegate reference that does not keep its delegate alive: when the delegate is a QObject
// and has been destroyed, get() answers nullptr instead of a dangling pointer. A delegate
// that is not a QObject is taken as it is (its owner keeps it alive).
template <typename Delegate>
class WeakDelegate
{
public:
    WeakDelegate &operator=(Delegate *delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject *>(delegate);
        m_isObject = !m_object.isNull();
        return *this;
    }

    Delegate *get() const { return m_isObject && m_object.isNull() ? nullptr : m_delegate; }

private:
    Delegate *m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
