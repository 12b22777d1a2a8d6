#pragma once
// The preview pane: date, sender, recipients, subject, the attachment box and the body's web view.
#include "ui_TextBrowserDlg.h"
#include <QWidget>

class QFontMetrics;
class QWebView;

class TextBrowser : public QWidget, public Ui::TextBrowserDlg
{
    Q_OBJECT
public:
    explicit TextBrowser(QWidget* parent = nullptr);
    ~TextBrowser() override;

    void SetWindowLayout();
    // The widest text the date field may be given, in the one form the records keep dates in
    // ("%d %b %Y %I:%M:%S %p", English names): the widest month and half-day names, every digit the
    // widest one.
    static QString WidestDateText(const QFontMetrics& metrics);
    // Shows the empty page in the web view.
    void LoadBlankPage();

    QWebView* m_pWebView = nullptr;
};
