import QtQuick

// A root component that cannot be created: its type does not exist.
NoSuchWindowType {}
