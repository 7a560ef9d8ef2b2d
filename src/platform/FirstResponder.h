#pragma once

class QWidget;

// The one view that takes edit actions (the edit menu's target) and, for text fields, the
// keyboard. A view becomes it only while it is visible and enabled; the one before resigns.
// Resigning (or the view going away) closes the edit menu that was shown for it.
class FirstResponder
{
public:
    static QWidget *current();
    static bool become(QWidget *view);
    // Resigns view when it is the first responder.
    static void resign(QWidget *view);
    static bool isFirstResponder(const QWidget *view);
};
