#pragma once

#include <QLineEdit>

class TextField;

// What a text field asks the screen that owns it.
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    // The return key was pressed; the answer tells whether the field handled it.
    virtual bool textFieldShouldReturn(TextField *textField) { return true; }
    // The field took the keyboard focus, or lost it.
    virtual void textFieldDidBeginEditing(TextField *textField) {}
    virtual void textFieldDidEndEditing(TextField *textField) {}
};

// A one-line text field. The return key goes to the delegate; the field itself does
// nothing else with it. Resigning the first responder takes the keyboard focus away.
//
// Usable from layouts as class="TextField" with the properties text, placeholder and tag.
class TextField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString placeholder READ placeholderText WRITE setPlaceholderText)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit TextField(QWidget *parent = nullptr);

    void setDelegate(TextFieldDelegate *delegate) { m_delegate = delegate; }
    TextFieldDelegate *delegate() const { return m_delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return hasFocus(); }

    // What pressing return does: asks the delegate (true when there is none).
    bool pressReturn();

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TextFieldDelegate *m_delegate = nullptr;
    int m_tag = 0;
};
