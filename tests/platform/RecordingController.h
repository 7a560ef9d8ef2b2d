/*
 * Gives the navigation tests a screen whose five lifecycle overrides only log, so one list shared
 * by several screens shows exactly how their calls interleave. The constructor also makes the name
 * the screen's title, which the bar tests read.
 */
#pragma once

#include <QStringList>

#include "ViewController.h"

// A screen that writes each appearance call to a shared log as "name:call".
class RecordingController : public ViewController
{
public:
    RecordingController(const QString &name, QStringList *log, const QString &layout = {})
        : ViewController(layout), m_name(name), m_log(log)
    {
        setTitle(name);
    }
    void viewDidLoad() override { m_log->append(m_name + QStringLiteral(":didLoad")); }
    void viewWillAppear(bool) override { m_log->append(m_name + QStringLiteral(":willAppear")); }
    void viewDidAppear(bool) override { m_log->append(m_name + QStringLiteral(":didAppear")); }
    void viewWillDisappear(bool) override { m_log->append(m_name + QStringLiteral(":willDisappear")); }
    void viewDidDisappear(bool) override { m_log->append(m_name + QStringLiteral(":didDisappear")); }

private:
    QString m_name;
    // Not owned: the list must outlive the controller, because every callback writes to it.
    QStringList *m_log;
};
