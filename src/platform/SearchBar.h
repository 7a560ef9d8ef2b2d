#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "TextField.h"
#include "WeakDelegate.h"

class Button;
class SearchBar;

// What a search bar tells the screen that owns it.
class SearchBarDelegate
{
public:
    virtual ~SearchBarDelegate() = default;
    // The keyboard's search key was pressed in the bar's field.
    virtual void searchBarSearchButtonClicked(SearchBar *searchBar) {}
    // The bar's cancel button was pressed.
    virtual void searchBarCancelButtonClicked(SearchBar *searchBar) {}
    // The text changed (typed, or set by the app).
    virtual void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) {}
    // The field took / lost the keyboard.
    virtual void searchBarTextDidBeginEditing(SearchBar *searchBar) {}
    virtual void searchBarTextDidEndEditing(SearchBar *searchBar) {}
};

// A 44-point bar with one text field (a placeholder while empty) and a cancel button, on
// a background picture. The search key and the cancel button go to the delegate; the bar
// itself neither searches nor clears anything. Its text is handed over exactly as typed.
class SearchBar : public QWidget, private TextFieldDelegate
{
    Q_OBJECT
public:
    static constexpr int Height = 44;

    explicit SearchBar(QWidget *parent = nullptr);

    void setDelegate(SearchBarDelegate *delegate);
    SearchBarDelegate *delegate() const { return m_delegate.get(); }

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);

    // By picture name (see Image), or as a pixmap; none draws a plain grey bar.
    void setBackgroundImage(const QString &name);
    void setBackgroundImage(const QPixmap &pixmap);
    QPixmap backgroundImage() const { return m_background; }

    TextField *textField() const { return m_field; }
    Button *cancelButton() const { return m_cancel; }
    // Whether the cancel button shows (it does unless turned off); without it the field
    // takes the whole width.
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool on);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // What the keyboard's search key and the cancel button do.
    void pressSearch();
    void pressCancel();

    // A second listener for the text and editing calls (a search display over a table);
    // it hears them after the delegate.
    void setObserver(SearchBarDelegate *observer) { m_observer = observer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool textFieldShouldReturn(TextField *textField) override;
    void place();

    WeakDelegate<SearchBarDelegate> m_delegate;
    SearchBarDelegate *m_observer = nullptr;
    bool m_showsCancel = true;
    TextField *m_field = nullptr;
    Button *m_cancel = nullptr;
    QPixmap m_background;
};
