<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>kestro::App</name>
    <message>
        <source>Are you sure, you want to unregister?</source>
        <translation>Registrierung wirklich aufheben?</translation>
    </message>
    <message>
        <source>1 punch not yet sent will be deleted.</source>
        <translation>1 noch nicht gesendete Buchung wird gelöscht.</translation>
    </message>
    <message>
        <source>%1 punches not yet sent will be deleted.</source>
        <translation>%1 noch nicht gesendete Buchungen werden gelöscht.</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Neu registrieren</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Beenden?</translation>
    </message>
    <message>
        <source>Do you want to close the program?</source>
        <translation>Programm schließen?</translation>
    </message>
</context>
<context>
    <name>kestro::AttendancePanel</name>
    <message>
        <source>No Events</source>
        <translation>Keine Ereignisse</translation>
    </message>
</context>
<context>
    <name>kestro::CameraPreviewPanel</name>
    <message>
        <source>Capture</source>
        <translation>Erfassen</translation>
    </message>
</context>
<context>
    <name>kestro::FooterPanel</name>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>%1 waiting</source>
        <translation>%1 wartend</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Clock %1 behind</source>
        <translation>Uhr %1 nach</translation>
    </message>
    <message>
        <source>Clock %1 ahead</source>
        <translation>Uhr %1 vor</translation>
    </message>
    <message>
        <source>All Users</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Network connected</source>
        <translation>Netzwerk verbunden</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Kein Netzwerk</translation>
    </message>
    <message>
        <source>%1 unconfirmed</source>
        <translation>%1 unbestätigt</translation>
    </message>
    <message>
        <source>%1 refused after saving</source>
        <translation>%1 nach dem Speichern abgelehnt</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Nicht verschlüsselt</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
</context>
<context>
    <name>kestro::HeaderPanel</name>
    <message>
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Neu registrieren</translation>
    </message>
</context>
<context>
    <name>kestro::MainPanel</name>
    <message>
        <source>STAY FACE CAMERA</source>
        <translation>IN DIE KAMERA SCHAUEN</translation>
    </message>
    <message>
        <source>RECENT EMPLOYEE ACTIVITY</source>
        <translation>LETZTE BUCHUNGEN</translation>
    </message>
</context>
<context>
    <name>kestro::Messages</name>
    <message>
        <source>The port after &apos;:&apos; must be a number from 1 to 65535.</source>
        <translation>Der Port nach &apos;:&apos; muss eine Zahl von 1 bis 65535 sein.</translation>
    </message>
    <message>
        <source>Type the server&apos;s address, for example attendance.example.com:8443.</source>
        <translation>Serveradresse eingeben, z. B. attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>An address has no spaces.</source>
        <translation>Eine Adresse enthält keine Leerzeichen.</translation>
    </message>
    <message>
        <source>An IPv6 address must be closed with &apos;]&apos;.</source>
        <translation>Eine IPv6-Adresse muss mit &apos;]&apos; enden.</translation>
    </message>
    <message>
        <source>Use an address such as attendance.example.com:8443.</source>
        <translation>Adresse wie attendance.example.com:8443 verwenden.</translation>
    </message>
    <message>
        <source>Peripheral not ready!</source>
        <translation>Gerät nicht bereit!</translation>
    </message>
    <message>
        <source>User not found!</source>
        <translation>Person nicht gefunden!</translation>
    </message>
    <message>
        <source>Failed to record the event!</source>
        <translation>Ereignis nicht gespeichert!</translation>
    </message>
    <message>
        <source>Cannot connect to service! Please contact administrator.</source>
        <translation>Dienst nicht erreichbar! Bitte Administrator verständigen.</translation>
    </message>
    <message>
        <source>Modality not supported!</source>
        <translation>Verfahren nicht unterstützt!</translation>
    </message>
    <message>
        <source>Device not registered! Please contact administrator.</source>
        <translation>Gerät nicht registriert! Bitte Administrator verständigen.</translation>
    </message>
    <message>
        <source>Time difference detected! Check device time settings.</source>
        <translation>Zeitabweichung! Uhrzeit des Geräts prüfen.</translation>
    </message>
    <message>
        <source>No templates enrolled!</source>
        <translation>Keine Vorlagen erfasst!</translation>
    </message>
    <message>
        <source>No shifts available! Please contact administrator.</source>
        <translation>Keine Schichten verfügbar! Bitte Administrator verständigen.</translation>
    </message>
    <message>
        <source>Attendance time is restricted!</source>
        <translation>Buchungszeit eingeschränkt!</translation>
    </message>
    <message>
        <source>User not allowed to use this device!</source>
        <translation>Person darf dieses Gerät nicht nutzen!</translation>
    </message>
    <message>
        <source>Customer blocked!</source>
        <translation>Kunde gesperrt!</translation>
    </message>
    <message>
        <source>Location restricted!</source>
        <translation>Standort eingeschränkt!</translation>
    </message>
    <message>
        <source>Licensing issues in server! Please contact administrator</source>
        <translation>Lizenzproblem auf dem Server! Bitte Administrator verständigen</translation>
    </message>
    <message>
        <source>Already checked in</source>
        <translation>Bereits eingestempelt</translation>
    </message>
    <message>
        <source>Already checked out!</source>
        <translation>Bereits ausgestempelt!</translation>
    </message>
    <message>
        <source>Device blocked! Please contact administrator.</source>
        <translation>Gerät gesperrt! Bitte Administrator verständigen.</translation>
    </message>
    <message>
        <source>User not allowed to Checkin while on Restricted Leave!</source>
        <translation>Kein Einstempeln während gesperrter Abwesenheit!</translation>
    </message>
    <message>
        <source>Matching with multiple users. Please contact administrator</source>
        <translation>Mehrere Personen erkannt. Bitte Administrator verständigen</translation>
    </message>
    <message>
        <source>Liveness failed!</source>
        <translation>Lebenderkennung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Identify with mask is not enabled!</source>
        <translation>Erkennung mit Maske ist nicht aktiviert!</translation>
    </message>
    <message>
        <source>Failed to identify! Try again.</source>
        <translation>Nicht erkannt! Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Failed to identify! Try with different lighting.</source>
        <translation>Nicht erkannt! Mit anderem Licht versuchen.</translation>
    </message>
    <message>
        <source>No faces found! Try again.</source>
        <translation>Kein Gesicht gefunden! Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>License issues in server! Please contact administrator.</source>
        <translation>Lizenzproblem auf dem Server! Bitte Administrator verständigen.</translation>
    </message>
    <message>
        <source>Failed to identify! Capture with enough lighting.</source>
        <translation>Nicht erkannt! Bei ausreichend Licht erfassen.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot connect ot server!</source>
        <translation>Server nicht erreichbar!</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent when the server is back</source>
        <translation>Noch nicht bestätigt: wird gesendet, sobald der Server erreichbar ist</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent if the server is back before the kiosk restarts</source>
        <translation>Noch nicht bestätigt: wird gesendet, wenn der Server vor dem Neustart erreichbar ist</translation>
    </message>
    <message>
        <source>Check-in</source>
        <translation>Kommen</translation>
    </message>
    <message>
        <source>Check-out</source>
        <translation>Gehen</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zutritt</translation>
    </message>
    <message>
        <source>Look at the camera</source>
        <translation>In die Kamera schauen</translation>
    </message>
    <message>
        <source>One person at a time</source>
        <translation>Bitte einzeln</translation>
    </message>
    <message>
        <source>Come closer</source>
        <translation>Näher kommen</translation>
    </message>
    <message>
        <source>Move to the centre</source>
        <translation>In die Mitte gehen</translation>
    </message>
    <message>
        <source>More light, please</source>
        <translation>Mehr Licht, bitte</translation>
    </message>
    <message>
        <source>Hold still</source>
        <translation>Stillhalten</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft…</translation>
    </message>
    <message>
        <source>Done – you may step away</source>
        <translation>Fertig – Sie können gehen</translation>
    </message>
    <message>
        <source>Camera Disabled!</source>
        <translation>Kamera deaktiviert!</translation>
    </message>
    <message>
        <source>Camera not available!</source>
        <translation>Kamera nicht verfügbar!</translation>
    </message>
    <message>
        <source>Invalid URL!</source>
        <translation>Ungültige Adresse!</translation>
    </message>
    <message>
        <source>Connection timeout!</source>
        <translation>Zeitüberschreitung der Verbindung!</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>Server nicht erreichbar!</translation>
    </message>
    <message>
        <source>Invalid Token!</source>
        <translation>Ungültiger Code!</translation>
    </message>
    <message>
        <source>Invalid Device!</source>
        <translation>Ungültiges Gerät!</translation>
    </message>
    <message>
        <source>Failed to register!</source>
        <translation>Registrierung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>The server is busy. Please try again.</source>
        <translation>Der Server ist ausgelastet. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. It is kept for the administrator to check.</source>
        <translation>Ihre Buchung wurde möglicherweise erfasst. Sie wird zur Prüfung durch den Administrator aufbewahrt.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. Please ask the administrator to check.</source>
        <translation>Ihre Buchung wurde möglicherweise erfasst. Bitte lassen Sie sie vom Administrator prüfen.</translation>
    </message>
    <message>
        <source>An address holds no user name or password.</source>
        <translation>Eine Adresse enthält keinen Benutzernamen und kein Passwort.</translation>
    </message>
    <message>
        <source>The address must start with https://.</source>
        <translation>Die Adresse muss mit https:// beginnen.</translation>
    </message>
    <message>
        <source>This kiosk only talks HTTPS: use an https:// address.</source>
        <translation>Dieses Terminal spricht nur HTTPS: Verwenden Sie eine https://-Adresse.</translation>
    </message>
</context>
<context>
    <name>kestro::NoticeStrip</name>
    <message>
        <source>QR code of %1</source>
        <translation>QR-Code von %1</translation>
    </message>
</context>
<context>
    <name>kestro::OperatorCodeDialog</name>
    <message>
        <source>Enter the operator code.</source>
        <translation>Geben Sie den Betreibercode ein.</translation>
    </message>
    <message>
        <source>Operator code</source>
        <translation>Betreibercode</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Wrong code. Try again in %1 s.</source>
        <translation>Falscher Code. Neuer Versuch in %1 s.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Falscher Code.</translation>
    </message>
</context>
<context>
    <name>kestro::PreviewView</name>
    <message>
        <source>Camera picture</source>
        <translation>Kamerabild</translation>
    </message>
    <message>
        <source>The camera&apos;s live picture</source>
        <translation>Das Live-Bild der Kamera</translation>
    </message>
</context>
<context>
    <name>kestro::QRCodePopup</name>
    <message>
        <source>QR Code Scanner</source>
        <translation>QR-Code-Scanner</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Hold the QR code up to the camera</source>
        <translation>QR-Code vor die Kamera halten</translation>
    </message>
</context>
<context>
    <name>kestro::QuestionDialog</name>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>kestro::RegisterDevicePanel</name>
    <message>
        <source>Register device</source>
        <translation>Gerät registrieren</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Wrong token. Try again in %1 s.</source>
        <translation>Falscher Token. Neuer Versuch in %1 s.</translation>
    </message>
</context>
<context>
    <name>kestro::ResultView</name>
    <message>
        <source>Unknown person</source>
        <translation>Unbekannte Person</translation>
    </message>
</context>
<context>
    <name>kestro::TokenWindow</name>
    <message>
        <source>or</source>
        <translation>oder</translation>
    </message>
    <message>
        <source>Your company administrator should have emailed you the device registration token. If not, request it from them.</source>
        <translation>Die Administration Ihrer Firma sollte Ihnen den Registrierungscode des Geräts gemailt haben. Falls nicht, dort anfragen.</translation>
    </message>
    <message>
        <source>Scan QR</source>
        <translation>QR scannen</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>To create an account visit &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</source>
        <translation>Konto anlegen auf &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>kestro::URLWindow</name>
    <message>
        <source>If your device is connected to the network, simply tap &apos;Search server URL.&apos; If not, enter it manually.</source>
        <translation>Ist das Gerät im Netzwerk, einfach „Server suchen“ tippen. Sonst die Adresse eingeben.</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>The server&apos;s address, for example attendance.example.com:8443</source>
        <translation>Die Adresse des Servers, z. B. attendance.example.com:8443</translation>
    </message>
    <message>
        <source>Search service URL</source>
        <translation>Server suchen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Found by the network search: %1</source>
        <translation>Im Netzwerk gefunden: %1</translation>
    </message>
</context>
</TS>
