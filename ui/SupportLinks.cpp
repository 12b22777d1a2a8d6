/*
 * Looks up each support address in the settings file at every call and opens links and the help
 * page through UrlOpener. Both strPlistPath and HelpFilePath must be set beforehand.
 */
#include "SupportLinks.h"
#include "Globals.h"
#include "PlistReader.h"
#include "UrlOpener.h"

QString SupportLinks::GetKnowledgebase() { return PlistReader::value(strPlistPath, QStringLiteral("KBLink")); }
QString SupportLinks::GetViewSupport() { return PlistReader::value(strPlistPath, QStringLiteral("ViewSupportLink")); }
QString SupportLinks::GetGenerateTicket() { return PlistReader::value(strPlistPath, QStringLiteral("SubmitEnquiryLink")); }

QString SupportLinks::GetEmailSupport()
{
    // The scheme is added here, so the setting holds only the address.
    return QStringLiteral("mailto:") + PlistReader::value(strPlistPath, QStringLiteral("EmailToSupport"));
}

bool SupportLinks::openLink(const QString& link)
{
    return UrlOpener::openLink(link, HelpFilePath);
}

bool SupportLinks::openHelp()
{
    return UrlOpener::openResource(HelpFilePath, QStringLiteral("/help/Vellomarch.htm"));
}
