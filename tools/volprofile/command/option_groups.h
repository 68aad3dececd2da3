#ifndef VOLPROFILE_TOOLS_COMMAND_OPTION_GROUPS_H
#define VOLPROFILE_TOOLS_COMMAND_OPTION_GROUPS_H

// The groups the option table sorts its options into, in the order --help
// and the manual page show them. Every option names one of them.
namespace volprofile {
namespace cli {

inline constexpr const char *kInputGroup = "Inputs and columns";
inline constexpr const char *kPriceGroup = "Prices and rows";
inline constexpr const char *kOrderFlowGroup = "Order flow and nodes";
inline constexpr const char *kTimeGroup = "Time, sessions and windows";
inline constexpr const char *kTpoGroup = "TPO";
inline constexpr const char *kOutputGroup = "Outputs";
inline constexpr const char *kReadingGroup = "Reading and limits";
inline constexpr const char *kHelpGroup = "Help";

inline constexpr const char *kOptionGroups[] = {
    kInputGroup, kPriceGroup,  kOrderFlowGroup, kTimeGroup,
    kTpoGroup,   kOutputGroup, kReadingGroup,   kHelpGroup};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_OPTION_GROUPS_H
