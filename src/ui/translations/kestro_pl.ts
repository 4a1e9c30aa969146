<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
<context>
    <name>kestro::App</name>
    <message>
        <source>Are you sure, you want to unregister?</source>
        <translation>Czy na pewno wyrejestrować urządzenie?</translation>
    </message>
    <message>
        <source>1 punch not yet sent will be deleted.</source>
        <translation>1 niewysłane odbicie zostanie usunięte.</translation>
    </message>
    <message>
        <source>%1 punches not yet sent will be deleted.</source>
        <translation>Niewysłane odbicia (%1) zostaną usunięte.</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Zarejestruj ponownie</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Zakończyć?</translation>
    </message>
    <message>
        <source>Do you want to close the program?</source>
        <translation>Czy zamknąć program?</translation>
    </message>
</context>
<context>
    <name>kestro::AttendancePanel</name>
    <message>
        <source>No Events</source>
        <translation>Brak zdarzeń</translation>
    </message>
</context>
<context>
    <name>kestro::CameraPreviewPanel</name>
    <message>
        <source>Capture</source>
        <translation>Skanuj twarz</translation>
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
        <translation>Oczekujące: %1</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stan</translation>
    </message>
    <message>
        <source>Clock %1 behind</source>
        <translation>Zegar spóźnia się o %1</translation>
    </message>
    <message>
        <source>Clock %1 ahead</source>
        <translation>Zegar śpieszy się o %1</translation>
    </message>
    <message>
        <source>All Users</source>
        <translation>Wszyscy</translation>
    </message>
    <message>
        <source>Network connected</source>
        <translation>Sieć połączona</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Brak sieci</translation>
    </message>
    <message>
        <source>%1 unconfirmed</source>
        <translation>Niepotwierdzone: %1</translation>
    </message>
    <message>
        <source>%1 refused after saving</source>
        <translation>Odrzucone po zapisaniu: %1</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Bez szyfrowania</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Łączenie…</translation>
    </message>
</context>
<context>
    <name>kestro::HeaderPanel</name>
    <message>
        <source>Time</source>
        <translation>Godzina</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Zarejestruj ponownie</translation>
    </message>
</context>
<context>
    <name>kestro::MainPanel</name>
    <message>
        <source>STAY FACE CAMERA</source>
        <translation>PATRZ W KAMERĘ</translation>
    </message>
    <message>
        <source>RECENT EMPLOYEE ACTIVITY</source>
        <translation>OSTATNIA AKTYWNOŚĆ</translation>
    </message>
</context>
<context>
    <name>kestro::Messages</name>
    <message>
        <source>The port after &apos;:&apos; must be a number from 1 to 65535.</source>
        <translation>Port po &apos;:&apos; musi być liczbą od 1 do 65535.</translation>
    </message>
    <message>
        <source>Type the server&apos;s address, for example attendance.example.com:8443.</source>
        <translation>Wpisz adres serwera, np. attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>An address has no spaces.</source>
        <translation>Adres nie może zawierać spacji.</translation>
    </message>
    <message>
        <source>An IPv6 address must be closed with &apos;]&apos;.</source>
        <translation>Adres IPv6 musi kończyć się znakiem &apos;]&apos;.</translation>
    </message>
    <message>
        <source>Use an address such as attendance.example.com:8443.</source>
        <translation>Użyj adresu w rodzaju attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>Peripheral not ready!</source>
        <translation>Urządzenie nie jest gotowe!</translation>
    </message>
    <message>
        <source>User not found!</source>
        <translation>Nie znaleziono osoby!</translation>
    </message>
    <message>
        <source>Failed to record the event!</source>
        <translation>Nie udało się zapisać zdarzenia!</translation>
    </message>
    <message>
        <source>Cannot connect to service! Please contact administrator.</source>
        <translation>Brak połączenia z usługą! Skontaktuj się z administratorem.</translation>
    </message>
    <message>
        <source>Modality not supported!</source>
        <translation>Nieobsługiwana metoda!</translation>
    </message>
    <message>
        <source>Device not registered! Please contact administrator.</source>
        <translation>Urządzenie niezarejestrowane! Skontaktuj się z administratorem.</translation>
    </message>
    <message>
        <source>Time difference detected! Check device time settings.</source>
        <translation>Wykryto różnicę czasu! Sprawdź zegar urządzenia.</translation>
    </message>
    <message>
        <source>No templates enrolled!</source>
        <translation>Brak zarejestrowanych wzorców!</translation>
    </message>
    <message>
        <source>No shifts available! Please contact administrator.</source>
        <translation>Brak dostępnych zmian! Skontaktuj się z administratorem.</translation>
    </message>
    <message>
        <source>Attendance time is restricted!</source>
        <translation>Czas rejestracji jest ograniczony!</translation>
    </message>
    <message>
        <source>User not allowed to use this device!</source>
        <translation>Ta osoba nie może używać tego urządzenia!</translation>
    </message>
    <message>
        <source>Customer blocked!</source>
        <translation>Klient zablokowany!</translation>
    </message>
    <message>
        <source>Location restricted!</source>
        <translation>Lokalizacja ograniczona!</translation>
    </message>
    <message>
        <source>Licensing issues in server! Please contact administrator</source>
        <translation>Problem z licencją na serwerze! Skontaktuj się z administratorem</translation>
    </message>
    <message>
        <source>Already checked in</source>
        <translation>Wejście już zarejestrowane</translation>
    </message>
    <message>
        <source>Already checked out!</source>
        <translation>Wyjście już zarejestrowane!</translation>
    </message>
    <message>
        <source>Device blocked! Please contact administrator.</source>
        <translation>Urządzenie zablokowane! Skontaktuj się z administratorem.</translation>
    </message>
    <message>
        <source>User not allowed to Checkin while on Restricted Leave!</source>
        <translation>Nie można zarejestrować wejścia podczas urlopu z ograniczeniem!</translation>
    </message>
    <message>
        <source>Matching with multiple users. Please contact administrator</source>
        <translation>Pasuje do kilku osób. Skontaktuj się z administratorem</translation>
    </message>
    <message>
        <source>Liveness failed!</source>
        <translation>Test żywotności nieudany!</translation>
    </message>
    <message>
        <source>Identify with mask is not enabled!</source>
        <translation>Identyfikacja w maseczce jest wyłączona!</translation>
    </message>
    <message>
        <source>Failed to identify! Try again.</source>
        <translation>Nie rozpoznano! Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Failed to identify! Try with different lighting.</source>
        <translation>Nie rozpoznano! Spróbuj przy innym świetle.</translation>
    </message>
    <message>
        <source>No faces found! Try again.</source>
        <translation>Nie znaleziono twarzy! Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>License issues in server! Please contact administrator.</source>
        <translation>Problem z licencją na serwerze! Skontaktuj się z administratorem.</translation>
    </message>
    <message>
        <source>Failed to identify! Capture with enough lighting.</source>
        <translation>Nie rozpoznano! Potrzeba więcej światła.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Niepowodzenie</translation>
    </message>
    <message>
        <source>Cannot connect ot server!</source>
        <translation>Brak połączenia z serwerem!</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Zapisano</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent when the server is back</source>
        <translation>Jeszcze niepotwierdzone: zostanie wysłane po powrocie serwera</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent if the server is back before the kiosk restarts</source>
        <translation>Jeszcze niepotwierdzone: zostanie wysłane, jeśli serwer wróci przed restartem</translation>
    </message>
    <message>
        <source>Check-in</source>
        <translation>Wejście</translation>
    </message>
    <message>
        <source>Check-out</source>
        <translation>Wyjście</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Dostęp</translation>
    </message>
    <message>
        <source>Look at the camera</source>
        <translation>Patrz w kamerę</translation>
    </message>
    <message>
        <source>One person at a time</source>
        <translation>Pojedynczo, proszę</translation>
    </message>
    <message>
        <source>Come closer</source>
        <translation>Podejdź bliżej</translation>
    </message>
    <message>
        <source>Move to the centre</source>
        <translation>Stań na środku</translation>
    </message>
    <message>
        <source>More light, please</source>
        <translation>Więcej światła, proszę</translation>
    </message>
    <message>
        <source>Hold still</source>
        <translation>Nie ruszaj się</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Gotowe</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Sprawdzanie…</translation>
    </message>
    <message>
        <source>Done – you may step away</source>
        <translation>Gotowe – możesz odejść</translation>
    </message>
    <message>
        <source>Camera Disabled!</source>
        <translation>Kamera wyłączona!</translation>
    </message>
    <message>
        <source>Camera not available!</source>
        <translation>Kamera niedostępna!</translation>
    </message>
    <message>
        <source>Invalid URL!</source>
        <translation>Nieprawidłowy adres!</translation>
    </message>
    <message>
        <source>Connection timeout!</source>
        <translation>Przekroczono czas połączenia!</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>Brak połączenia z serwerem!</translation>
    </message>
    <message>
        <source>Invalid Token!</source>
        <translation>Nieprawidłowy kod!</translation>
    </message>
    <message>
        <source>Invalid Device!</source>
        <translation>Nieprawidłowe urządzenie!</translation>
    </message>
    <message>
        <source>Failed to register!</source>
        <translation>Rejestracja nieudana!</translation>
    </message>
    <message>
        <source>The server is busy. Please try again.</source>
        <translation>Serwer jest zajęty. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. It is kept for the administrator to check.</source>
        <translation>Twoje odbicie mogło zostać zarejestrowane. Zachowano je do sprawdzenia przez administratora.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. Please ask the administrator to check.</source>
        <translation>Twoje odbicie mogło zostać zarejestrowane. Poproś administratora o sprawdzenie.</translation>
    </message>
    <message>
        <source>An address holds no user name or password.</source>
        <translation>Adres nie może zawierać nazwy użytkownika ani hasła.</translation>
    </message>
    <message>
        <source>The address must start with https://.</source>
        <translation>Adres musi zaczynać się od https://.</translation>
    </message>
    <message>
        <source>This kiosk only talks HTTPS: use an https:// address.</source>
        <translation>Ten kiosk używa tylko HTTPS: podaj adres https://.</translation>
    </message>
</context>
<context>
    <name>kestro::NoticeStrip</name>
    <message>
        <source>QR code of %1</source>
        <translation>Kod QR: %1</translation>
    </message>
</context>
<context>
    <name>kestro::OperatorCodeDialog</name>
    <message>
        <source>Enter the operator code.</source>
        <translation>Wpisz kod operatora.</translation>
    </message>
    <message>
        <source>Operator code</source>
        <translation>Kod operatora</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Wrong code. Try again in %1 s.</source>
        <translation>Błędny kod. Spróbuj ponownie za %1 s.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Błędny kod.</translation>
    </message>
</context>
<context>
    <name>kestro::PreviewView</name>
    <message>
        <source>Camera picture</source>
        <translation>Obraz z kamery</translation>
    </message>
    <message>
        <source>The camera&apos;s live picture</source>
        <translation>Obraz na żywo z kamery</translation>
    </message>
</context>
<context>
    <name>kestro::QRCodePopup</name>
    <message>
        <source>QR Code Scanner</source>
        <translation>Skaner kodów QR</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Hold the QR code up to the camera</source>
        <translation>Pokaż kod QR kamerze</translation>
    </message>
</context>
<context>
    <name>kestro::QuestionDialog</name>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
</context>
<context>
    <name>kestro::RegisterDevicePanel</name>
    <message>
        <source>Register device</source>
        <translation>Rejestracja urządzenia</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Wstecz</translation>
    </message>
    <message>
        <source>Wrong token. Try again in %1 s.</source>
        <translation>Błędny token. Spróbuj ponownie za %1 s.</translation>
    </message>
</context>
<context>
    <name>kestro::ResultView</name>
    <message>
        <source>Unknown person</source>
        <translation>Nieznana osoba</translation>
    </message>
</context>
<context>
    <name>kestro::TokenWindow</name>
    <message>
        <source>or</source>
        <translation>lub</translation>
    </message>
    <message>
        <source>Your company administrator should have emailed you the device registration token. If not, request it from them.</source>
        <translation>Administrator firmy powinien przesłać e-mailem kod rejestracyjny urządzenia. Jeśli nie, poproś o niego.</translation>
    </message>
    <message>
        <source>Scan QR</source>
        <translation>Skanuj QR</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Kod</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Dalej</translation>
    </message>
    <message>
        <source>To create an account visit &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</source>
        <translation>Aby założyć konto, wejdź na &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>kestro::URLWindow</name>
    <message>
        <source>If your device is connected to the network, simply tap &apos;Search server URL.&apos; If not, enter it manually.</source>
        <translation>Jeśli urządzenie jest w sieci, dotknij „Szukaj serwera”. Jeśli nie, wpisz adres.</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Serwer</translation>
    </message>
    <message>
        <source>The server&apos;s address, for example attendance.example.com:8443</source>
        <translation>Adres serwera, np. attendance.example.com:8443</translation>
    </message>
    <message>
        <source>Search service URL</source>
        <translation>Szukaj serwera</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Dalej</translation>
    </message>
    <message>
        <source>Found by the network search: %1</source>
        <translation>Znaleziono w sieci: %1</translation>
    </message>
</context>
</TS>
