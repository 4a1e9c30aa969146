<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>kestro::App</name>
    <message>
        <source>Are you sure, you want to unregister?</source>
        <translation>Tem a certeza de que quer anular o registo?</translation>
    </message>
    <message>
        <source>1 punch not yet sent will be deleted.</source>
        <translation>1 registo de ponto por enviar será apagado.</translation>
    </message>
    <message>
        <source>%1 punches not yet sent will be deleted.</source>
        <translation>%1 registos de ponto por enviar serão apagados.</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Registar de novo</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Sair?</translation>
    </message>
    <message>
        <source>Do you want to close the program?</source>
        <translation>Quer fechar o programa?</translation>
    </message>
</context>
<context>
    <name>kestro::AttendancePanel</name>
    <message>
        <source>No Events</source>
        <translation>Sem eventos</translation>
    </message>
</context>
<context>
    <name>kestro::CameraPreviewPanel</name>
    <message>
        <source>Capture</source>
        <translation>Marcar</translation>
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
        <translation>%1 em espera</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Clock %1 behind</source>
        <translation>Relógio %1 atrasado</translation>
    </message>
    <message>
        <source>Clock %1 ahead</source>
        <translation>Relógio %1 adiantado</translation>
    </message>
    <message>
        <source>All Users</source>
        <translation>Todos</translation>
    </message>
    <message>
        <source>Network connected</source>
        <translation>Rede ligada</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Sem rede</translation>
    </message>
    <message>
        <source>%1 unconfirmed</source>
        <translation>%1 não confirmados</translation>
    </message>
    <message>
        <source>%1 refused after saving</source>
        <translation>%1 recusados após guardar</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Sem encriptação</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>A ligar…</translation>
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
        <translation>Data</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Registar de novo</translation>
    </message>
</context>
<context>
    <name>kestro::MainPanel</name>
    <message>
        <source>STAY FACE CAMERA</source>
        <translation>OLHE PARA A CÂMARA</translation>
    </message>
    <message>
        <source>RECENT EMPLOYEE ACTIVITY</source>
        <translation>ATIVIDADE RECENTE</translation>
    </message>
</context>
<context>
    <name>kestro::Messages</name>
    <message>
        <source>The port after &apos;:&apos; must be a number from 1 to 65535.</source>
        <translation>A porta após &apos;:&apos; deve ser um número de 1 a 65535.</translation>
    </message>
    <message>
        <source>Type the server&apos;s address, for example attendance.example.com:8443.</source>
        <translation>Escreva o endereço do servidor, por exemplo attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>An address has no spaces.</source>
        <translation>Um endereço não tem espaços.</translation>
    </message>
    <message>
        <source>An IPv6 address must be closed with &apos;]&apos;.</source>
        <translation>Um endereço IPv6 deve fechar com &apos;]&apos;.</translation>
    </message>
    <message>
        <source>Use an address such as attendance.example.com:8443.</source>
        <translation>Use um endereço como attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>Peripheral not ready!</source>
        <translation>Periférico não está pronto!</translation>
    </message>
    <message>
        <source>User not found!</source>
        <translation>Utilizador não encontrado!</translation>
    </message>
    <message>
        <source>Failed to record the event!</source>
        <translation>Não foi possível registar o evento!</translation>
    </message>
    <message>
        <source>Cannot connect to service! Please contact administrator.</source>
        <translation>Sem ligação ao serviço! Contacte o administrador.</translation>
    </message>
    <message>
        <source>Modality not supported!</source>
        <translation>Modalidade não suportada!</translation>
    </message>
    <message>
        <source>Device not registered! Please contact administrator.</source>
        <translation>Dispositivo não registado! Contacte o administrador.</translation>
    </message>
    <message>
        <source>Time difference detected! Check device time settings.</source>
        <translation>Diferença de hora! Verifique a hora do dispositivo.</translation>
    </message>
    <message>
        <source>No templates enrolled!</source>
        <translation>Sem modelos registados!</translation>
    </message>
    <message>
        <source>No shifts available! Please contact administrator.</source>
        <translation>Sem turnos disponíveis! Contacte o administrador.</translation>
    </message>
    <message>
        <source>Attendance time is restricted!</source>
        <translation>Horário de registo restrito!</translation>
    </message>
    <message>
        <source>User not allowed to use this device!</source>
        <translation>Utilizador sem acesso a este dispositivo!</translation>
    </message>
    <message>
        <source>Customer blocked!</source>
        <translation>Cliente bloqueado!</translation>
    </message>
    <message>
        <source>Location restricted!</source>
        <translation>Local restrito!</translation>
    </message>
    <message>
        <source>Licensing issues in server! Please contact administrator</source>
        <translation>Problema de licença no servidor! Contacte o administrador</translation>
    </message>
    <message>
        <source>Already checked in</source>
        <translation>Entrada já registada</translation>
    </message>
    <message>
        <source>Already checked out!</source>
        <translation>Saída já registada!</translation>
    </message>
    <message>
        <source>Device blocked! Please contact administrator.</source>
        <translation>Dispositivo bloqueado! Contacte o administrador.</translation>
    </message>
    <message>
        <source>User not allowed to Checkin while on Restricted Leave!</source>
        <translation>Não pode registar entrada durante licença restrita!</translation>
    </message>
    <message>
        <source>Matching with multiple users. Please contact administrator</source>
        <translation>Corresponde a vários utilizadores. Contacte o administrador</translation>
    </message>
    <message>
        <source>Liveness failed!</source>
        <translation>Prova de vida falhou!</translation>
    </message>
    <message>
        <source>Identify with mask is not enabled!</source>
        <translation>A identificação com máscara não está ativa!</translation>
    </message>
    <message>
        <source>Failed to identify! Try again.</source>
        <translation>Não identificado! Tente de novo.</translation>
    </message>
    <message>
        <source>Failed to identify! Try with different lighting.</source>
        <translation>Não identificado! Tente com outra luz.</translation>
    </message>
    <message>
        <source>No faces found! Try again.</source>
        <translation>Nenhum rosto encontrado! Tente de novo.</translation>
    </message>
    <message>
        <source>License issues in server! Please contact administrator.</source>
        <translation>Problema de licença no servidor! Contacte o administrador.</translation>
    </message>
    <message>
        <source>Failed to identify! Capture with enough lighting.</source>
        <translation>Não identificado! Registe com boa luz.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Falhou</translation>
    </message>
    <message>
        <source>Cannot connect ot server!</source>
        <translation>Sem ligação ao servidor!</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Guardado</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent when the server is back</source>
        <translation>Ainda não confirmado: será enviado quando o servidor voltar</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent if the server is back before the kiosk restarts</source>
        <translation>Ainda não confirmado: será enviado se o servidor voltar antes do reinício</translation>
    </message>
    <message>
        <source>Check-in</source>
        <translation>Entrada</translation>
    </message>
    <message>
        <source>Check-out</source>
        <translation>Saída</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Acesso</translation>
    </message>
    <message>
        <source>Look at the camera</source>
        <translation>Olhe para a câmara</translation>
    </message>
    <message>
        <source>One person at a time</source>
        <translation>Uma pessoa de cada vez</translation>
    </message>
    <message>
        <source>Come closer</source>
        <translation>Aproxime-se</translation>
    </message>
    <message>
        <source>Move to the centre</source>
        <translation>Coloque-se ao centro</translation>
    </message>
    <message>
        <source>More light, please</source>
        <translation>Mais luz, por favor</translation>
    </message>
    <message>
        <source>Hold still</source>
        <translation>Fique quieto</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Pronto</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>A verificar…</translation>
    </message>
    <message>
        <source>Done – you may step away</source>
        <translation>Feito – pode sair</translation>
    </message>
    <message>
        <source>Camera Disabled!</source>
        <translation>Câmara desativada!</translation>
    </message>
    <message>
        <source>Camera not available!</source>
        <translation>Câmara indisponível!</translation>
    </message>
    <message>
        <source>Invalid URL!</source>
        <translation>Endereço inválido!</translation>
    </message>
    <message>
        <source>Connection timeout!</source>
        <translation>Tempo de ligação esgotado!</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>Sem ligação ao servidor!</translation>
    </message>
    <message>
        <source>Invalid Token!</source>
        <translation>Código inválido!</translation>
    </message>
    <message>
        <source>Invalid Device!</source>
        <translation>Dispositivo inválido!</translation>
    </message>
    <message>
        <source>Failed to register!</source>
        <translation>Falha no registo!</translation>
    </message>
    <message>
        <source>The server is busy. Please try again.</source>
        <translation>O servidor está ocupado. Tente novamente.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. It is kept for the administrator to check.</source>
        <translation>A sua marcação pode ter sido registada. Fica guardada para o administrador verificar.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. Please ask the administrator to check.</source>
        <translation>A sua marcação pode ter sido registada. Peça ao administrador para verificar.</translation>
    </message>
    <message>
        <source>An address holds no user name or password.</source>
        <translation>Um endereço não leva nome de utilizador nem palavra-passe.</translation>
    </message>
    <message>
        <source>The address must start with https://.</source>
        <translation>O endereço tem de começar por https://.</translation>
    </message>
    <message>
        <source>This kiosk only talks HTTPS: use an https:// address.</source>
        <translation>Este quiosque só usa HTTPS: use um endereço https://.</translation>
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
        <translation>Introduza o código de operador.</translation>
    </message>
    <message>
        <source>Operator code</source>
        <translation>Código de operador</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Apagar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Wrong code. Try again in %1 s.</source>
        <translation>Código errado. Tente de novo dentro de %1 s.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Código errado.</translation>
    </message>
</context>
<context>
    <name>kestro::PreviewView</name>
    <message>
        <source>Camera picture</source>
        <translation>Imagem da câmara</translation>
    </message>
    <message>
        <source>The camera&apos;s live picture</source>
        <translation>A imagem em direto da câmara</translation>
    </message>
</context>
<context>
    <name>kestro::QRCodePopup</name>
    <message>
        <source>QR Code Scanner</source>
        <translation>Leitor de código QR</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Hold the QR code up to the camera</source>
        <translation>Mostre o código QR à câmara</translation>
    </message>
</context>
<context>
    <name>kestro::QuestionDialog</name>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
</context>
<context>
    <name>kestro::RegisterDevicePanel</name>
    <message>
        <source>Register device</source>
        <translation>Registar dispositivo</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Wrong token. Try again in %1 s.</source>
        <translation>Token incorreto. Tente novamente em %1 s.</translation>
    </message>
</context>
<context>
    <name>kestro::ResultView</name>
    <message>
        <source>Unknown person</source>
        <translation>Pessoa desconhecida</translation>
    </message>
</context>
<context>
    <name>kestro::TokenWindow</name>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>Your company administrator should have emailed you the device registration token. If not, request it from them.</source>
        <translation>O administrador da sua empresa deve ter-lhe enviado por e-mail o código de registo do dispositivo. Se não, peça-lho.</translation>
    </message>
    <message>
        <source>Scan QR</source>
        <translation>Ler QR</translation>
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
        <translation>Para criar uma conta, visite &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>kestro::URLWindow</name>
    <message>
        <source>If your device is connected to the network, simply tap &apos;Search server URL.&apos; If not, enter it manually.</source>
        <translation>Se o dispositivo estiver ligado à rede, toque em «Procurar servidor». Se não, escreva o endereço.</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>The server&apos;s address, for example attendance.example.com:8443</source>
        <translation>O endereço do servidor, por exemplo attendance.example.com:8443</translation>
    </message>
    <message>
        <source>Search service URL</source>
        <translation>Procurar servidor</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Found by the network search: %1</source>
        <translation>Encontrado na rede: %1</translation>
    </message>
</context>
</TS>
