import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    width: 420
    height: 760
    visible: true
    title: "Dravelmont VPN"
    color: Theme.background
}
