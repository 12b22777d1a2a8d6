#pragma once
// The preview pane: date, sender, recipients, subject, the attachment box and the body's web view.
#include "ui_TextBrowserDlg.h"
#include <QWidget>

class QWebView;

class TextBrowser : public QWidget, public Ui::TextBrowserDlg
{
    Q_OBJECT
public:
    explicit TextBrowser(QWidget* parent = nullptr);
    ~TextBrowser() override;

    void SetWindowLayout();
    // Shows the empty page in the web view.
    void LoadBlankPage();

    QWebView* m_pWebView = nullptr;
};
