// Resource identifiers of the plug-in manager's failure report and quarantine question.
#pragma once

#define IDD_PIM_FAILURE 147
#define IDC_PIM_FILETITLE 1005
#define IDC_PIM_MESSAGE 1006
#define IDC_PIM_REMEMBER 1007
#define IDC_PIM_ICON 1008

#define IDS_PIM_FAILURE_REPORT 2511
#define IDS_PIM_QUARANTINE_QUESTION 2706
#define IDS_PIM_QUARANTINE_CAPTION 2707
