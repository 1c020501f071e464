pragma Singleton
import QtQuick

// Temporary stand-in until the text catalogue lands; removed before merging.
QtObject {
    property string currentLanguage: "en"

    readonly property var en: ({
        ok: "OK", notice: "Notice", open_app: "Open app", close_behavior: "Close behavior",
        ask_every_time: "Ask every time", minimize_to_tray: "Minimize to tray",
        exit_application: "Exit app", remember_close_choice: "Remember my choice",
        update_required_title: "Update Required",
        update_required_message: "An update is required to continue using the app.",
        version_check_failed_title: "Version Check Failed",
        version_check_failed_message: "Unable to verify this app version. Please check your connection and reopen the app.",
        update_download_link: "Download latest version", current_version_label: "Current version",
        minimum_version_label: "Minimum supported"
    })
    readonly property var zh: ({
        ok: "确定", notice: "通知", open_app: "打开应用", close_behavior: "关闭行为",
        ask_every_time: "每次询问", minimize_to_tray: "最小化到托盘", exit_application: "退出应用",
        remember_close_choice: "记住我的选择", update_required_title: "需要更新",
        update_required_message: "需要更新才能继续使用此应用。",
        version_check_failed_title: "版本检查失败",
        version_check_failed_message: "无法验证应用版本。请检查网络连接后重新打开应用。",
        update_download_link: "下载最新版本", current_version_label: "当前版本",
        minimum_version_label: "最低支持版本"
    })

    function t(key) {
        const table = currentLanguage === "en" ? en : zh
        return table[key] || en[key] || key
    }
}
