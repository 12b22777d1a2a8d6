#pragma once
#include <QString>

// The help page and the support links of the Help menu, read afresh from the link-settings file.
class SupportLinks
{
public:
    static QString GetKnowledgebase();
    static QString GetViewSupport();
    static QString GetEmailSupport();
    static QString GetGenerateTicket();
    static bool openLink(const QString& link);
    static bool openHelp();
};
