/*
 * Builds the settings lines by joining fixed Chinese text with the names and paths passed in;
 * nothing is read, checked or kept here.
 */
#include "texts/SettingsText.h"

namespace zv::text {

std::string SettingIgnoredLine(const std::string& key, const std::string& userFile, const std::string& machinePlace) {
  return "设置 " + key + "= 在 " + userFile + " 中不用：" + machinePlace + " 已为本机所有用户设定";
}

std::string PasswordOpenToAllLine(const std::string& place, bool used) {
  // The two cases give different remedies: a password in use is to be encrypted with
  // machine-setup, an unused file needs its mode and owner changed.
  if (used)
    return "服务器密码以明文存放在 " + place +
           "，本机所有用户都能读；请以管理员身份运行 zvtool.exe machine-setup 将其加密";
  return "服务器密码文件 " + place + " 本机所有用户都能读，未使用：应为 0640，属主 root，属组 zvtool";
}

std::string PasswordUnusableLine(const std::string& place) {
  return "服务器密码 " + place + " 无法读取，本机的服务器不带密码连接";
}

std::string RecordLeftBehindLine(const std::string& own, const std::string& machine) {
  return "本用户以前的生产记录 " + own + " 不再读取（本机所有用户共用 " + machine +
         "）；其中尚未送到服务器的记录仍留在那里";
}

}  // namespace zv::text
