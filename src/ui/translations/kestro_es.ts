<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>kestro::App</name>
    <message>
        <source>Are you sure, you want to unregister?</source>
        <translation>¿Seguro que quiere anular el registro?</translation>
    </message>
    <message>
        <source>1 punch not yet sent will be deleted.</source>
        <translation>Se borrará 1 fichaje aún no enviado.</translation>
    </message>
    <message>
        <source>%1 punches not yet sent will be deleted.</source>
        <translation>Se borrarán %1 fichajes aún no enviados.</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Registrar de nuevo</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>¿Salir?</translation>
    </message>
    <message>
        <source>Do you want to close the program?</source>
        <translation>¿Quiere cerrar el programa?</translation>
    </message>
</context>
<context>
    <name>kestro::AttendancePanel</name>
    <message>
        <source>No Events</source>
        <translation>Sin eventos</translation>
    </message>
</context>
<context>
    <name>kestro::CameraPreviewPanel</name>
    <message>
        <source>Capture</source>
        <translation>Fichar</translation>
    </message>
</context>
<context>
    <name>kestro::FooterPanel</name>
    <message>
        <source>Online</source>
        <translation>En línea</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Sin conexión</translation>
    </message>
    <message>
        <source>%1 waiting</source>
        <translation>%1 en espera</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Clock %1 behind</source>
        <translation>Reloj %1 atrasado</translation>
    </message>
    <message>
        <source>Clock %1 ahead</source>
        <translation>Reloj %1 adelantado</translation>
    </message>
    <message>
        <source>All Users</source>
        <translation>Todos</translation>
    </message>
    <message>
        <source>Network connected</source>
        <translation>Red conectada</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Sin red</translation>
    </message>
    <message>
        <source>%1 unconfirmed</source>
        <translation>%1 sin confirmar</translation>
    </message>
    <message>
        <source>%1 refused after saving</source>
        <translation>%1 rechazados tras guardarse</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Sin cifrar</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Conectando…</translation>
    </message>
</context>
<context>
    <name>kestro::HeaderPanel</name>
    <message>
        <source>Time</source>
        <translation>Hora</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Registrar de nuevo</translation>
    </message>
</context>
<context>
    <name>kestro::MainPanel</name>
    <message>
        <source>STAY FACE CAMERA</source>
        <translation>MIRE A LA CÁMARA</translation>
    </message>
    <message>
        <source>RECENT EMPLOYEE ACTIVITY</source>
        <translation>ACTIVIDAD RECIENTE</translation>
    </message>
</context>
<context>
    <name>kestro::Messages</name>
    <message>
        <source>The port after &apos;:&apos; must be a number from 1 to 65535.</source>
        <translation>El puerto tras &apos;:&apos; debe ser un número de 1 a 65535.</translation>
    </message>
    <message>
        <source>Type the server&apos;s address, for example attendance.example.com:8443.</source>
        <translation>Escriba la dirección del servidor, por ejemplo attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>An address has no spaces.</source>
        <translation>Una dirección no lleva espacios.</translation>
    </message>
    <message>
        <source>An IPv6 address must be closed with &apos;]&apos;.</source>
        <translation>Una dirección IPv6 debe cerrarse con &apos;]&apos;.</translation>
    </message>
    <message>
        <source>Use an address such as attendance.example.com:8443.</source>
        <translation>Use una dirección como attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>Peripheral not ready!</source>
        <translation>¡Periférico no preparado!</translation>
    </message>
    <message>
        <source>User not found!</source>
        <translation>¡Usuario no encontrado!</translation>
    </message>
    <message>
        <source>Failed to record the event!</source>
        <translation>¡No se pudo registrar el evento!</translation>
    </message>
    <message>
        <source>Cannot connect to service! Please contact administrator.</source>
        <translation>¡No hay conexión con el servicio! Avise al administrador.</translation>
    </message>
    <message>
        <source>Modality not supported!</source>
        <translation>¡Modalidad no admitida!</translation>
    </message>
    <message>
        <source>Device not registered! Please contact administrator.</source>
        <translation>¡Dispositivo no registrado! Avise al administrador.</translation>
    </message>
    <message>
        <source>Time difference detected! Check device time settings.</source>
        <translation>¡Diferencia de hora! Revise la hora del dispositivo.</translation>
    </message>
    <message>
        <source>No templates enrolled!</source>
        <translation>¡No hay plantillas registradas!</translation>
    </message>
    <message>
        <source>No shifts available! Please contact administrator.</source>
        <translation>¡No hay turnos disponibles! Avise al administrador.</translation>
    </message>
    <message>
        <source>Attendance time is restricted!</source>
        <translation>¡Horario de fichaje restringido!</translation>
    </message>
    <message>
        <source>User not allowed to use this device!</source>
        <translation>¡Este usuario no puede usar este dispositivo!</translation>
    </message>
    <message>
        <source>Customer blocked!</source>
        <translation>¡Cliente bloqueado!</translation>
    </message>
    <message>
        <source>Location restricted!</source>
        <translation>¡Ubicación restringida!</translation>
    </message>
    <message>
        <source>Licensing issues in server! Please contact administrator</source>
        <translation>¡Problema de licencia en el servidor! Avise al administrador</translation>
    </message>
    <message>
        <source>Already checked in</source>
        <translation>Ya ha fichado la entrada</translation>
    </message>
    <message>
        <source>Already checked out!</source>
        <translation>¡Ya ha fichado la salida!</translation>
    </message>
    <message>
        <source>Device blocked! Please contact administrator.</source>
        <translation>¡Dispositivo bloqueado! Avise al administrador.</translation>
    </message>
    <message>
        <source>User not allowed to Checkin while on Restricted Leave!</source>
        <translation>¡No puede fichar la entrada durante un permiso restringido!</translation>
    </message>
    <message>
        <source>Matching with multiple users. Please contact administrator</source>
        <translation>Coincide con varios usuarios. Avise al administrador</translation>
    </message>
    <message>
        <source>Liveness failed!</source>
        <translation>¡Prueba de vida fallida!</translation>
    </message>
    <message>
        <source>Identify with mask is not enabled!</source>
        <translation>¡La identificación con mascarilla no está activada!</translation>
    </message>
    <message>
        <source>Failed to identify! Try again.</source>
        <translation>¡No identificado! Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Failed to identify! Try with different lighting.</source>
        <translation>¡No identificado! Pruebe con otra luz.</translation>
    </message>
    <message>
        <source>No faces found! Try again.</source>
        <translation>¡No se ve ninguna cara! Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>License issues in server! Please contact administrator.</source>
        <translation>¡Problema de licencia en el servidor! Avise al administrador.</translation>
    </message>
    <message>
        <source>Failed to identify! Capture with enough lighting.</source>
        <translation>¡No identificado! Fiche con buena luz.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Cannot connect ot server!</source>
        <translation>¡No hay conexión con el servidor!</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Guardado</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent when the server is back</source>
        <translation>Aún sin confirmar: se enviará cuando vuelva el servidor</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent if the server is back before the kiosk restarts</source>
        <translation>Aún sin confirmar: se enviará si el servidor vuelve antes de reiniciar el quiosco</translation>
    </message>
    <message>
        <source>Check-in</source>
        <translation>Entrada</translation>
    </message>
    <message>
        <source>Check-out</source>
        <translation>Salida</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Acceso</translation>
    </message>
    <message>
        <source>Look at the camera</source>
        <translation>Mire a la cámara</translation>
    </message>
    <message>
        <source>One person at a time</source>
        <translation>De una en una</translation>
    </message>
    <message>
        <source>Come closer</source>
        <translation>Acérquese</translation>
    </message>
    <message>
        <source>Move to the centre</source>
        <translation>Colóquese en el centro</translation>
    </message>
    <message>
        <source>More light, please</source>
        <translation>Más luz, por favor</translation>
    </message>
    <message>
        <source>Hold still</source>
        <translation>No se mueva</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Comprobando…</translation>
    </message>
    <message>
        <source>Done – you may step away</source>
        <translation>Hecho: ya puede irse</translation>
    </message>
    <message>
        <source>Camera Disabled!</source>
        <translation>¡Cámara desactivada!</translation>
    </message>
    <message>
        <source>Camera not available!</source>
        <translation>¡Cámara no disponible!</translation>
    </message>
    <message>
        <source>Invalid URL!</source>
        <translation>¡Dirección no válida!</translation>
    </message>
    <message>
        <source>Connection timeout!</source>
        <translation>¡Tiempo de conexión agotado!</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>¡No hay conexión con el servidor!</translation>
    </message>
    <message>
        <source>Invalid Token!</source>
        <translation>¡Código no válido!</translation>
    </message>
    <message>
        <source>Invalid Device!</source>
        <translation>¡Dispositivo no válido!</translation>
    </message>
    <message>
        <source>Failed to register!</source>
        <translation>¡No se pudo registrar!</translation>
    </message>
    <message>
        <source>The server is busy. Please try again.</source>
        <translation>El servidor está ocupado. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. It is kept for the administrator to check.</source>
        <translation>Es posible que su marcaje se haya registrado. Se guarda para que el administrador lo revise.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. Please ask the administrator to check.</source>
        <translation>Es posible que su marcaje se haya registrado. Pida al administrador que lo revise.</translation>
    </message>
    <message>
        <source>An address holds no user name or password.</source>
        <translation>Una dirección no lleva nombre de usuario ni contraseña.</translation>
    </message>
    <message>
        <source>The address must start with https://.</source>
        <translation>La dirección debe empezar por https://.</translation>
    </message>
    <message>
        <source>This kiosk only talks HTTPS: use an https:// address.</source>
        <translation>Este quiosco solo usa HTTPS: use una dirección https://.</translation>
    </message>
</context>
<context>
    <name>kestro::NoticeStrip</name>
    <message>
        <source>QR code of %1</source>
        <translation>Código QR de %1</translation>
    </message>
</context>
<context>
    <name>kestro::OperatorCodeDialog</name>
    <message>
        <source>Enter the operator code.</source>
        <translation>Introduzca el código de operador.</translation>
    </message>
    <message>
        <source>Operator code</source>
        <translation>Código de operador</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Wrong code. Try again in %1 s.</source>
        <translation>Código incorrecto. Inténtelo de nuevo en %1 s.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Código incorrecto.</translation>
    </message>
</context>
<context>
    <name>kestro::PreviewView</name>
    <message>
        <source>Camera picture</source>
        <translation>Imagen de la cámara</translation>
    </message>
    <message>
        <source>The camera&apos;s live picture</source>
        <translation>La imagen en directo de la cámara</translation>
    </message>
</context>
<context>
    <name>kestro::QRCodePopup</name>
    <message>
        <source>QR Code Scanner</source>
        <translation>Lector de código QR</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Hold the QR code up to the camera</source>
        <translation>Acerque el código QR a la cámara</translation>
    </message>
</context>
<context>
    <name>kestro::QuestionDialog</name>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
</context>
<context>
    <name>kestro::RegisterDevicePanel</name>
    <message>
        <source>Register device</source>
        <translation>Registrar dispositivo</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Wrong token. Try again in %1 s.</source>
        <translation>Token incorrecto. Inténtelo de nuevo en %1 s.</translation>
    </message>
</context>
<context>
    <name>kestro::ResultView</name>
    <message>
        <source>Unknown person</source>
        <translation>Persona desconocida</translation>
    </message>
</context>
<context>
    <name>kestro::TokenWindow</name>
    <message>
        <source>or</source>
        <translation>o</translation>
    </message>
    <message>
        <source>Your company administrator should have emailed you the device registration token. If not, request it from them.</source>
        <translation>El administrador de su empresa debería haberle enviado por correo el código de registro del dispositivo. Si no, pídaselo.</translation>
    </message>
    <message>
        <source>Scan QR</source>
        <translation>Leer QR</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Código</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>To create an account visit &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</source>
        <translation>Para crear una cuenta, visite &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>kestro::URLWindow</name>
    <message>
        <source>If your device is connected to the network, simply tap &apos;Search server URL.&apos; If not, enter it manually.</source>
        <translation>Si el dispositivo está conectado a la red, pulse «Buscar servidor». Si no, escriba la dirección.</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>The server&apos;s address, for example attendance.example.com:8443</source>
        <translation>La dirección del servidor, por ejemplo attendance.example.com:8443</translation>
    </message>
    <message>
        <source>Search service URL</source>
        <translation>Buscar servidor</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Found by the network search: %1</source>
        <translation>Encontrado en la red: %1</translation>
    </message>
</context>
</TS>
